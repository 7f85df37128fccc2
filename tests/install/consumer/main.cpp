/*
 * Prints the installed SDK and platform version strings, then exits with 0.
 */
#include <iostream>

#include <qor/platform/QORPlatformVersion.h>
#include <qor/sdk/QORVersion.h>

int main() {
  std::cout << "QOR " << qor::QORVersionString << " on platform " << platform::QORPlatformVersionString << "\n";
  return 0;
}
