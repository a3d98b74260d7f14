/*
** A look at a shared object's ELF headers before the dynamic linker maps it.
**
** The dynamic linker trusts the program headers: a loadable segment that
** reaches past the end of a file cut short (an interrupted copy) is mapped
** anyway, and the first touch of the missing pages kills the process with
** SIGBUS. A plug-in folder is not ours to trust, so LoadLibraryA checks the
** headers first and refuses such a file like any library that does not load.
*/
#ifndef NB_PLATFORM_MODULES_ELF_IMAGE_H
#define NB_PLATFORM_MODULES_ELF_IMAGE_H

namespace nbplatform {

/* True when the file is a 64-bit shared object of this build's byte order
   and machine, its program header table lies inside it, and every loadable
   segment's file bytes (p_offset + p_filesz) lie inside it. False for
   anything that cannot be opened or read, or is not a regular file. */
bool ElfImageFits(const char* path);

}  // namespace nbplatform

#endif
