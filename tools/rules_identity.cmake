# Writes OUTPUT, a C++ file that defines rules_identity(): the first 16 hex
# digits of the SHA-256 of the rules' source files, each file's name
# (relative to ROOT) and bytes in the order of the name. Run by the build
# whenever one of them changes: `cmake -DROOT=... -DSOURCES=a,b -DOUTPUT=...
# -P rules_identity.cmake`.
string(REPLACE "," ";" sources "${SOURCES}")
list(SORT sources)
set(all "")
foreach(source IN LISTS sources)
  file(RELATIVE_PATH name "${ROOT}" "${source}")
  file(READ "${source}" bytes HEX)
  string(APPEND all "${name}:${bytes};")
endforeach()
string(SHA256 digest "${all}")
string(SUBSTRING "${digest}" 0 16 identity)
set(text "// Made by tools/rules_identity.cmake at build time: do not edit.\n")
string(APPEND text "#include \"netplay/rules_identity.h\"\n\n")
string(APPEND text "std::uint64_t rules_identity() { return 0x${identity}ull; }\n")
file(WRITE "${OUTPUT}" "${text}")
