// Loading modules by full path: plug-ins and their ordinals, data-only
// resource libraries, reference counts, and damaged shared objects refused.
#include <gtest/gtest.h>

#include <elf.h>
#include <stdlib.h>
#include <unistd.h>

#include <climits>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "platform/modules/modules.h"
#include "plugin_interface.h"
#include "support/elf_cuts.h"
#include "support/temp_folder.h"
#include "support/test_paths.h"

namespace {

using win32::FreeLibrary;
using win32::GetModuleFileNameA;
using win32::GetProcAddress;
using win32::HMODULE;
using win32::LoadLibraryA;
using win32::MAKEINTRESOURCEA;

/* Class modules; the function library UserFunc exports no class table and
   is tested with its own exports (tests/userfunc). */
const char* const kPlugins[] = {"BasicStat", "Graph",    "Anova",    "Regress",
                                "LogRegress", "Factor",  "Distfree", "CorrCov",  "CrossTab",
                                "Survival", "QC",        "Excel"};

std::string PluginPath(const std::string& name) {
  return nbtest::BinDir() + "/Plug-ins/" + name + ".so";
}

std::string Resolved(const std::string& path) {
  char buffer[PATH_MAX];
  return realpath(path.c_str(), buffer) != nullptr ? std::string(buffer) : std::string();
}

std::string ModuleFileName(HMODULE module) {
  char buffer[win32::MAX_PATH];
  win32::DWORD length = GetModuleFileNameA(module, buffer, sizeof buffer);
  return std::string(buffer, length);
}

class ModuleTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(folder_.empty()); }

  std::string Write(const std::string& name, const std::string& bytes) {
    std::string path = folder_ + "/" + name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }

  nbtest::TempFolder temp_{"nb-module-test"};
  const std::string folder_ = temp_.path();
};

TEST_F(ModuleTest, EveryPluginLoadsAndAnswersItsOrdinals) {
  for (const char* name : kPlugins) {
    SCOPED_TRACE(name);
    std::string path = PluginPath(name);
    HMODULE module = LoadLibraryA(path.c_str());
    ASSERT_NE(module, nullptr);

    auto byOrdinal = reinterpret_cast<ExplainWinClassStructureProc>(
        GetProcAddress(module, MAKEINTRESOURCEA(kPluginOrdinalClassTable)));
    ASSERT_NE(byOrdinal, nullptr);
    EXPECT_EQ(reinterpret_cast<void*>(byOrdinal), GetProcAddress(module, "ExplainWinClassStructure"));
    const ClassTable* table = byOrdinal();
    ASSERT_NE(table, nullptr);
    /* The worksheet translator has its one class, the analysis plug-ins
       the classes of the analyses built so far. Every row's dispatcher is
       exported by its ordinal, and no other ordinal is. */
    if (std::string(name) == "Excel") {
      EXPECT_EQ(table->count, 1);
    }
    std::set<uint16_t> rows;
    const ClassTableEntry* entries = table->entries;
    for (uint16_t i = 0; i < table->count; ++i) {
      const uint16_t ordinal = entries[i].ordinal;
      rows.insert(ordinal);
      EXPECT_NE(GetProcAddress(module, MAKEINTRESOURCEA(ordinal)), nullptr) << ordinal;
    }
    for (uint16_t unknown : {2, 127, 128, 129, 0xFFFF}) {
      if (rows.count(unknown) == 0) {
        EXPECT_EQ(GetProcAddress(module, MAKEINTRESOURCEA(unknown)), nullptr) << unknown;
      }
    }
    EXPECT_EQ(GetProcAddress(module, "ExplainClassStructure"), nullptr);
    /* Names the module only imports from the core library are not its exports. */
    EXPECT_EQ(GetProcAddress(module, "NewHandle"), nullptr);

    EXPECT_EQ(ModuleFileName(module), Resolved(path));
    nbplatform::ModuleFacts facts;
    ASSERT_TRUE(nbplatform::GetModuleFacts(module, &facts));
    EXPECT_EQ(facts.kind, nbplatform::ModuleKind::kSharedObject);
    EXPECT_EQ(facts.resourcePath, Resolved(nbtest::BinDir() + "/Plug-ins") + "/" + name + ".rsr");
    EXPECT_NE(FreeLibrary(module), 0);
  }
}

TEST_F(ModuleTest, OnlyFullPathsToReadableFilesLoad) {
  Write("notelf.so", "this is no shared object");
  std::filesystem::create_directory(folder_ + "/folder.so");
  const std::string cases[] = {
      "",
      "Anova.so",
      "Plug-ins/Anova.so",
      "./Plug-ins/Anova.so",
      "../bin/Plug-ins/Anova.so",
      folder_ + "/missing.so",
      folder_ + "/missing.dll",
      folder_ + "/notelf.so",
      folder_ + "/folder.so",
  };
  for (const std::string& name : cases) {
    EXPECT_EQ(LoadLibraryA(name.c_str()), nullptr) << '"' << name << '"';
  }
  EXPECT_EQ(LoadLibraryA(nullptr), nullptr);

  /* A bare name is refused even when a file of that name is in the current folder. */
  std::string previous = std::filesystem::current_path();
  std::filesystem::current_path(nbtest::BinDir() + "/Plug-ins");
  EXPECT_EQ(LoadLibraryA("Anova.so"), nullptr);
  std::filesystem::current_path(previous);
}

/* A copy cut short used to be mapped past its end and die of SIGBUS in
   dlopen; one of another class, byte order or machine, or with header
   offsets that wrap, must be refused before the dynamic linker sees it. */
TEST_F(ModuleTest, DamagedSharedObjectsAreRefusedBeforeTheyAreMapped) {
  const std::string image = nbtest::ReadWholeFile(PluginPath("BasicStat"));
  const std::vector<size_t> cuts = nbtest::DamagingCuts(image);
  ASSERT_FALSE(cuts.empty());
  for (size_t cut : cuts) {
    std::string path = Write("Cut" + std::to_string(cut) + ".so", image.substr(0, cut));
    EXPECT_EQ(LoadLibraryA(path.c_str()), nullptr) << "cut at " << cut << " of " << image.size();
  }

  Elf64_Ehdr header;
  std::memcpy(&header, image.data(), sizeof header);
  size_t firstLoad = 0;
  for (size_t i = 0; i < header.e_phnum; ++i) {
    Elf64_Phdr p;
    std::memcpy(&p, image.data() + header.e_phoff + i * sizeof p, sizeof p);
    if (p.p_type == PT_LOAD) {
      firstLoad = header.e_phoff + i * sizeof p;
      break;
    }
  }
  ASSERT_NE(firstLoad, 0u);
  struct Patch {
    const char* what;
    size_t at;
    uint64_t value;
    size_t width;
  };
  const Patch patches[] = {
      {"32-bit class", EI_CLASS, ELFCLASS32, 1},
      {"big-endian data", EI_DATA, ELFDATA2MSB, 1},
      {"other machine", offsetof(Elf64_Ehdr, e_machine), EM_S390, 2},
      {"executable type", offsetof(Elf64_Ehdr, e_type), ET_EXEC, 2},
      {"header table past the end", offsetof(Elf64_Ehdr, e_phoff), image.size() - 8, 8},
      {"header table offset that wraps", offsetof(Elf64_Ehdr, e_phoff), ~uint64_t(0) - 16, 8},
      {"no program headers", offsetof(Elf64_Ehdr, e_phnum), 0, 2},
      {"segment past the end", firstLoad + offsetof(Elf64_Phdr, p_filesz), image.size() + 1, 8},
      {"segment size that wraps", firstLoad + offsetof(Elf64_Phdr, p_filesz), ~uint64_t(0), 8},
  };
  for (const Patch& patch : patches) {
    std::string bytes = image;
    std::memcpy(bytes.data() + patch.at, &patch.value, patch.width);  // little-endian host
    std::string path = Write(std::string(patch.what) + ".so", bytes);
    EXPECT_EQ(LoadLibraryA(path.c_str()), nullptr) << patch.what;
  }

  /* The whole copy still loads: the checks refuse only what is damaged. */
  HMODULE whole = LoadLibraryA(Write("Whole.so", image).c_str());
  EXPECT_NE(whole, nullptr);
  EXPECT_NE(FreeLibrary(whole), 0);
}

TEST_F(ModuleTest, ResourceLibraryNamedAsDllOpensItsResourceFile) {
  std::string resources = Write("NKWinRes.rsr", std::string(16, '\0'));
  HMODULE module = LoadLibraryA((folder_ + "/NKWinRes.DLL").c_str());
  ASSERT_NE(module, nullptr);
  EXPECT_EQ(ModuleFileName(module), resources);
  EXPECT_EQ(GetProcAddress(module, "ExplainWinClassStructure"), nullptr);
  EXPECT_EQ(GetProcAddress(module, MAKEINTRESOURCEA(1)), nullptr);
  nbplatform::ModuleFacts facts;
  ASSERT_TRUE(nbplatform::GetModuleFacts(module, &facts));
  EXPECT_EQ(facts.kind, nbplatform::ModuleKind::kData);
  EXPECT_EQ(facts.resourcePath, resources);
  /* Windows-form separators name the same file, and so the same module. */
  std::string windowsForm = folder_ + "\\NKWinRes.dll";
  EXPECT_EQ(LoadLibraryA(windowsForm.c_str()), module);
  EXPECT_NE(FreeLibrary(module), 0);
  EXPECT_NE(FreeLibrary(module), 0);

  /* A file that really has the .dll name is opened as it is. */
  std::string dll = Write("Other.dll", "data");
  HMODULE other = LoadLibraryA(dll.c_str());
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(ModuleFileName(other), dll);
  EXPECT_NE(FreeLibrary(other), 0);
}

TEST_F(ModuleTest, OneFileIsOneModuleCountedByReferences) {
  std::string path = PluginPath("QC");
  std::string link = folder_ + "/Linked.so";
  std::filesystem::create_symlink(path, link);

  HMODULE first = LoadLibraryA(path.c_str());
  HMODULE second = LoadLibraryA(link.c_str());
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first, second);
  EXPECT_EQ(ModuleFileName(second), Resolved(path));

  EXPECT_NE(FreeLibrary(first), 0);
  EXPECT_NE(GetProcAddress(first, MAKEINTRESOURCEA(1)), nullptr);
  EXPECT_NE(FreeLibrary(first), 0);
  EXPECT_EQ(FreeLibrary(first), 0);
  EXPECT_EQ(GetProcAddress(first, MAKEINTRESOURCEA(1)), nullptr);
  char buffer[8];
  EXPECT_EQ(GetModuleFileNameA(first, buffer, sizeof buffer), 0u);
}

TEST_F(ModuleTest, LongFileNamesAreCutAsWindowsCutsThem) {
  std::string path = Write("Data.rsr", "x");
  HMODULE module = LoadLibraryA(path.c_str());
  ASSERT_NE(module, nullptr);
  const win32::DWORD length = win32::DWORD(path.size());

  std::string buffer(length + 8, '#');
  EXPECT_EQ(GetModuleFileNameA(module, buffer.data(), length + 1), length);
  EXPECT_EQ(std::string(buffer.c_str()), path);

  /* No room for the terminator: cut by one, the answer is the buffer size. */
  buffer.assign(length + 8, '#');
  EXPECT_EQ(GetModuleFileNameA(module, buffer.data(), length), length);
  EXPECT_EQ(std::string(buffer.c_str()), path.substr(0, length - 1));

  buffer.assign(8, '#');
  EXPECT_EQ(GetModuleFileNameA(module, buffer.data(), 5), 5u);
  EXPECT_EQ(std::string(buffer.c_str()), path.substr(0, 4));
  EXPECT_EQ(buffer[5], '#');

  EXPECT_EQ(GetModuleFileNameA(module, buffer.data(), 0), 0u);
  EXPECT_NE(FreeLibrary(module), 0);
}

}  // namespace
