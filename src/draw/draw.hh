// draw: the full-screen image and its update, and line-oriented output.
#pragma once
