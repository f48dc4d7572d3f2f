# Writes OUT, a unit that holds the time of this build (cmake -DOUT=<file> -P BuildDate.cmake).
string(TIMESTAMP _date "%b %d %Y, %H:%M:%S")
file(WRITE "${OUT}" "// Written by cmake/BuildDate.cmake at build time.\n"
                    "namespace vantrel\n{\n"
                    "const char* recordedBuildDate();\nconst char* recordedBuildDateFile();\n"
                    "const char* recordedBuildDate() { return \"${_date}\"; }\n"
                    "const char* recordedBuildDateFile() { return \"${OUT}\"; }\n"
                    "} // namespace vantrel\n")
