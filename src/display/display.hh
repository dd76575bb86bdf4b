// display: the display-mode contract and the display modes.
#pragma once
