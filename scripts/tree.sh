# The project's source files, as a release tarball holds them; sourced by the scripts that copy
# the tree (make-deb.sh, make-tarball.sh) from the project's top folder.
#   tree_files   their paths, NUL-terminated: in a git checkout what git tracks or would track;
#                in an unpacked release tarball (no git) every file below here. Either way
#                without the build folders.
#   tree_time    the time the files carry in the downloads (seconds since 1970):
#                SOURCE_DATE_EPOCH where set, else the last commit's, else that of VERSION (in
#                an unpacked tarball the time the tarball gave it), so that the same tree gives
#                the same tarball and zip.
tree_files() {
  # (A tarball unpacked inside another checkout is no checkout of its own.)
  if [ "$(git rev-parse --show-toplevel 2>/dev/null)" = "$(pwd -P)" ]; then
    git ls-files -z -co --exclude-standard | grep -zv '^build'
  else
    find . \( -path './build*' -o -path ./out -o -path ./.git \) -prune -o \
      \( -type f -o -type l \) -printf '%P\0'
  fi
}

tree_time() {
  if [ -n "${SOURCE_DATE_EPOCH:-}" ]; then
    echo "$SOURCE_DATE_EPOCH"
  elif [ "$(git rev-parse --show-toplevel 2>/dev/null)" = "$(pwd -P)" ]; then
    git log -1 --format=%ct
  else
    stat -c %Y VERSION
  fi
}
