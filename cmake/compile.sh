#!/bin/sh
# Compiler launcher in front of ccache: removes a precompiled header before it is built again.
# GCC, preprocessing the file that makes the header, finds the old header beside it and names
# it in its output, and ccache then hashes that old header into the new one's key. So a header
# rebuilt in a work folder had a key of its own, and neither it nor any file that takes it
# served a fresh clone from the cache. Without the old file, every build of the same sources
# asks for the same key.
prev=
out=
for arg do
  if [ "$prev" = "-o" ]; then
    out=$arg
  fi
  prev=$arg
done
case $out in
  *.gch) rm -f "$out" ;;
esac
exec "$@"
