# Compiling readable resource sources into resource files.
