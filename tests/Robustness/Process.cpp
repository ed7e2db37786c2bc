// The child-process runner of the front-end tests, shared rather than copied.
#include "../FrontEnd/Process.cpp"
