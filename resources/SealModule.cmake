# Seals a compiled language module: appends the SHA-256 of the compiled translations, so the
# program refuses a module that is damaged or cut short instead of reading it.
# cmake -DIN=<compiled .qm> -DOUT=<module> -P SealModule.cmake
file(SHA256 "${IN}" hash)
file(REMOVE "${OUT}")
file(COPY_FILE "${IN}" "${OUT}")
file(APPEND "${OUT}" "\nQuorrin module SHA-256 ${hash}\n")
