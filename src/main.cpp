/*
 * Program entry: control goes to start_shell, and main returns 0 on reaching its end.
 */
#include "shell.hpp"

int main() { ovsm::start_shell(); }
