// ParamDrefOp is a plain record; its defaults live in the class definition.
#include "objects/ParamDrefOp.h"
