#pragma once
// The subcommands that check the guide objects from outside, over the bundle and data root:
// guides, nearest FDID L a b, extract FDID IMAGE N. Answers the exit status, or -1 when the
// arguments name no guide subcommand.
int runGuideCommand(int argc, char** argv);
