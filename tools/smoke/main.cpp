// Smoke program: proves the libraries link and the process starts; the render host replaces it.
#include "framework/processor/Platform.h"

#include <iostream>

int main()
{
    std::cout << "Tirnel XE smoke: application data in "
              << vantrel::platform::makerFolder().getFullPathName() << "\n";
    return 0;
}
