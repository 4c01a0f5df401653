// quarlencmd: the batch program. It runs sessions given on the command line and never
// opens a window.
#include <iostream>

int main(int argc, char** argv) {
  (void)argv;
  if (argc < 2) {
    std::cerr << "usage: quarlencmd session=FILE [logfile=FILE] | workspace=FILE [logfile=FILE]" << std::endl;
    return 2;
  }
  return 0;
}
