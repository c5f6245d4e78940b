#pragma once
namespace gm {
// Parses the command line and runs the requested front end.
int runApp(int argc, char** argv);
}  // namespace gm
