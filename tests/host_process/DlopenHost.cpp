// A host that loads the SDK's library at run time, uses it (its URL session and queues start their
// threads), unloads it and goes on, as a plug-in host does.
//
//   qor_host_dlopen LIBRARY
#include <dlfcn.h>

#include <chrono>
#include <iostream>
#include <memory>
 
#include <thread>


int main(int argc, char** argv) {
  if (argc != 2) return 2;
  void* library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    std::cout << "dlopen: " << dlerror() << std::endl;
    return 1;
  }
  // platform::MainQueue::shared() and platform::URLSession::shared(), by their linker names.
  using Shared = std::shared_ptr<void> (*)();
  auto mainQueue = reinterpret_cast<Shared>(dlsym(library, "_ZN8platform6qor_v29MainQueue6sharedEv"));
  auto session = reinterpret_cast<Shared>(dlsym(library, "_ZN8platform6qor_v210URLSession6sharedEv"));
  if (!mainQueue || !session) {
    std::cout << "dlsym: " << dlerror() << std::endl;
    return 1;
  }
  mainQueue();
  session();
  if (dlclose(library) != 0) return 1;
  // Long enough for every thread the library started to wake at least once.
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  std::cout << "unloaded and alive" << std::endl;
  return 0;
}
