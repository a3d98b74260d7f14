/*
** Where to cut a built shared object so that the copy is damaged in the
** way an interrupted copy leaves it: inside the file header, inside the
** program header table, and inside or just short of the loadable segments.
*/
#ifndef NB_TESTS_SUPPORT_ELF_CUTS_H
#define NB_TESTS_SUPPORT_ELF_CUTS_H

#include <cstddef>
#include <string>
#include <vector>

namespace nbtest {

/* The file's bytes, or an empty string when it cannot be read. */
std::string ReadWholeFile(const std::string& path);

/* Lengths at which a cut copy of `image` (a whole 64-bit shared object)
   lacks part of what the dynamic linker maps; empty when `image` is no such
   object. */
std::vector<size_t> DamagingCuts(const std::string& image);

}  // namespace nbtest

#endif
