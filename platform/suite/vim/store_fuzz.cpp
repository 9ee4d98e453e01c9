// Defines one global int, x, and nothing else.
int x;
