// regexp: regular expressions, searching and substitution.
#pragma once
