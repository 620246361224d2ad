/*
 * Hands the arguments to velk::app::main and returns its exit status.
 */
#include "main/app.hpp"

int main(int argc, char** argv) { return velk::app::main(argc, argv); }
