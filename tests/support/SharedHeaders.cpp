// Gives the precompiled shared headers a target of their own; the test programs reuse them.
