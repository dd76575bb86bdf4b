// lp: printing and the printer drivers.
#pragma once
