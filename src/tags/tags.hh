// tags: tag records, tags files, restrictions, the tag stack and browsing.
#pragma once
