/*
 * Hands the command line to mainrun, which ends the process itself.
 */
#include "main/main.hh"

int main(int argc, char **argv) { mainrun(argc, argv); }
