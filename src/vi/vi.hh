// vi: events, the state stack, vi commands, movements, operators, input
// mode, key maps and the more prompt.
#pragma once
