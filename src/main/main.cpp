#include <string>
#include <vector>

#include "main/context/embedded_assets.h"
#include "main/startup.h"

int main(int argc, char** argv) {
  const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  return quorvane::run_process(arguments, quorvane::embedded_web_assets());
}
