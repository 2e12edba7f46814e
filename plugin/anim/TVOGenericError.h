// The plugin's own error type: thrown for a route leg too long to be real (a typo in a coordinate). It has
// no base class and carries no message; the Error log line written before the throw says what went wrong.
#pragma once

class TVOGenericError {};
