#pragma once
// colorcalc profile FILE: reads an ICC profile as the application does and prints its name,
// profile-ID text, colour space and device class, one a line; a refused profile gives the reason
// on standard error and status 1. Answers the exit status, or -1 when the arguments name another
// subcommand.
int runProfileCommand(int argc, char** argv);
