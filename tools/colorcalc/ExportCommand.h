#pragma once
// colorcalc export FORMAT OUT NAME FDID:DBID...: writes a palette named NAME of the given guide
// colours to the file OUT in one of the palette export formats (ase, cgats, txt, xml), through
// the application's own exports and without touching the user's palettes. Answers the exit
// status, or -1 when the arguments name another subcommand.
int runExportCommand(int argc, char** argv);
