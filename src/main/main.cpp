#include <string>
#include <vector>

#include "main/context/embedded_assets.h"
#include "main/startup.h"
#include "platform/environment.h"

int main(int argc, char** argv) {
  return quorvane::run_process(quorvane::program_arguments(argc, argv), quorvane::embedded_web_assets());
}
