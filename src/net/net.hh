// net: URLs, HTTP, FTP and the socket layer above the os module.
#pragma once
