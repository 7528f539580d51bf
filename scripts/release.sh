# Which Debian release this is, and the versioned package names that follow from it; sourced by
# the install script and the Makefile's helpers. KVN_DEBIAN: bookworm or trixie (a later release
# is taken for trixie); KVN_CLANG: the clang of that release (the fuzzer's compiler).
KVN_DEBIAN=$(. /etc/os-release 2>/dev/null && echo "${VERSION_CODENAME:-}")
case $KVN_DEBIAN in
  bookworm) KVN_CLANG=14 ;;
  *) KVN_DEBIAN=trixie KVN_CLANG=19 ;;
esac
