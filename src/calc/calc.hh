// calc: the expression evaluator, in normal and message mode.
#pragma once
