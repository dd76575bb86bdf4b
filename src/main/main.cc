#include "main/main.hh"

#include <cstdlib>

std::optional<std::string> initialcommand;
std::optional<std::string> initialtag;
bool initialall = false;
std::vector<std::string> arglist;
int argnext = 0;

void mainrun(int, char **) { std::exit(0); }
void mainfirstcmd(Window *) {}
void term() {}
int choosegui(int argc, char **) { return argc; }
int parseflags(int argc, char **) { return argc; }
void usage(const char *) { std::exit(0); }
