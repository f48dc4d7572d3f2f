# Runs EmbedFiles.cmake over a set of files given either as a folder (every *.png and *.bin the
# artwork generator wrote there: the array of "name.ext" is "name_ext") or as a "|"-separated list
# of name=path pairs (a list cannot pass through a command line intact).
# Usage: cmake [-DART=<folder> | -DLIST=<n1=p1|n2=p2>] -DOUT=<dir> -DSTEM=<stem> -DNAMESPACE=<ns>
#              -DEMBED=<EmbedFiles.cmake> -P EmbedArt.cmake
if(DEFINED ART)
  file(GLOB _files RELATIVE ${ART} ${ART}/*.png ${ART}/*.bin)
  list(SORT _files)
  set(FILES "")
  foreach(f ${_files})
    string(REPLACE "." "_" name "${f}")
    list(APPEND FILES "${name}=${ART}/${f}")
  endforeach()
else()
  string(REPLACE "|" ";" FILES "${LIST}")
endif()
include(${EMBED})
