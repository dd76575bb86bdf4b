// io: the file I/O layer over local files, standard streams, filters and URLs.
#pragma once
