/*
** TUserFunction: one object per spelling of every function of the formula
** language. The class keeps the whole function table in its class data
** (UserFunctionLibrary); an object's data is only its 1-based entry index,
** so that the table can be cached and an object re-created from the cache
** finds its entry again. Messages 394 to 399 go to the library's handler;
** 395 is answered from the entry once the attributes are cached, so a
** handler is asked for its attributes once per program run at most.
**
** Spellings are parsed once, with the compiler's pattern mode, into one
** program-wide pattern context that only grows; the compiler, the function
** sets and the criteria windows read patterns there by node number.
*/
#include <algorithm>
#include <cstring>
#include <vector>

#include "formula/formula_classes.h"
#include "formula/function_internal.h"
#include "function_library.h"
#include "layer_hooks.h"
#include "shell_service_hooks.h"
#include "om_classes.h"
#include "om_messages.h"
#include "platform/intl/compare.h"
#include "platform/intl/script.h"
#include "platform/memory/handle_span.h"
#include "platform/memory/memory.h"
#include "platform/resources/resource_manager.h"
#include "om_protocols.h"

namespace {

/* The help texts: type 0xB7 then "FHP". */
constexpr ResType kFunctionHelpType = 0xB7464850;
/* The presets of a 395 sent at registration. */
constexpr UInt8 kRegistrationProbe[4] = {16, 0, 1, 2};
/* The placeholder of the library's spellings. */
constexpr unsigned char kPlaceholderCharacter = '?';

// Zeroes every field first, so a fresh entry has no cached attributes, is not enabled and has
// pattern root 0. An object of 0 marks a cleared place, which is how DisposeFunction uses it.
UserFunctionEntry DefaultEntry(ObjectID object) {
  UserFunctionEntry e{};
  e.precedence = kDefaultPrecedence;
  e.groups = kGroupPreset;
  e.object = object;
  return e;
}

// The result points into a relocatable block. It holds until the block is resized or moved, so
// callers fetch it again after sending a message or growing a handle.
UserFunctionEntry* Entries(UserFunctionLibrary* lib) {
  return lib->entries == nullptr ? nullptr : reinterpret_cast<UserFunctionEntry*>(*lib->entries);
}

// Gives 0 when the data holds no index. Entry indexes start at 1, so 0 can stand for "no entry"
// and the callers test for it.
UInt32 IndexOfObjectData(Handle data) {
  const UInt8* at = HandleSpan(data, sizeof(UInt32)).At(0);
  if (at == nullptr) return 0;
  UInt32 index = 0;
  std::memcpy(&index, at, sizeof index);
  return index;
}

// The handle becomes the object's data: CreateFunction and Unflatten hand it over, and
// DisposeFunction frees it.
Handle NewIndexData(UInt32 index) {
  Handle h = NewHandle(sizeof index);
  if (h != nullptr) std::memcpy(*h, &index, sizeof index);
  return h;
}

/* The entry a message's target owns, nil when its index is out of the table. */
UserFunctionEntry* TargetEntry(OMMessage* m, UInt32* index = nullptr) {
  UserFunctionLibrary* lib = nbformula::FunctionLibrary();
  UInt32 i = IndexOfObjectData(m->data);
  // Index 1 is the first entry, so 0 and everything above entryCount are refused before the
  // subtraction below. Whether the entry still names the message's target is not compared here;
  // DisposeFunction and ValidateFunction do that themselves.
  if (lib == nullptr || i == 0 || i > lib->entryCount) return nullptr;
  if (index != nullptr) *index = i;
  return &Entries(lib)[i - 1];
}

// Both blocks start empty and are grown later by resizing, so they must exist from the start. On
// failure one of them may already be allocated; the caller passes the context to FreeContext,
// which skips nil handles.
bool AllocateContext(FormulaParseContext* c) {
  *c = FormulaParseContext{};
  c->pool = NewHandle(0);
  c->nodes = NewHandle(0);
  return c->pool != nullptr && c->nodes != nullptr;
}

// Works on a half-built context too: each handle is tested before it is disposed, and the context
// ends up zeroed, so a second call does nothing.
void FreeContext(FormulaParseContext* c) {
  for (Handle* h : {&c->pool, &c->nodes, &c->constants}) {
    if (*h != nullptr) DisposeHandle(*h);
    *h = nullptr;
  }
  *c = FormulaParseContext{};
}

/* ---- class level ---- */

OMStatus InitializeClass(OMClassInitMessage& m) {
  auto* lib = reinterpret_cast<UserFunctionLibrary*>(NewPtrClear(sizeof(UserFunctionLibrary)));
  if (lib == nullptr) return kOMNotHandled;
  lib->signature = kUserFunctionLibrarySignature;
  lib->entries = NewHandle(0);
  // If the entries handle is nil, AllocateContext is not run at all. FreeContext can still be
  // called then, because NewPtrClear left the context's handles nil.
  if (lib->entries == nullptr || !AllocateContext(&lib->patterns)) {
    if (lib->entries != nullptr) DisposeHandle(lib->entries);
    FreeContext(&lib->patterns);
    DisposePtr(reinterpret_cast<Ptr>(lib));
    return kOMNotHandled;
  }
  m.classData = reinterpret_cast<uintptr_t>(lib);
  m.hasClassData = 1;
  /* Registration sends to the class and creates its objects, which read
     the class data: it must be in place before the table is filled. */
  OMSetClassRefCon(m.header.classID, m.classData);
  RegisterAllUserFunctions();
  return kOMDone;
}

OMStatus DisposeClass(OMMessage* m) {
  UserFunctionLibrary* lib = nbformula::FunctionLibrary();
  if (lib == nullptr) return kOMDone;
  // The class set belongs to the library once SetClassSet has stored it. It goes first, while the
  // table and the patterns are still in place for whatever its disposal asks of this class.
  if (lib->classSet != 0 && OMValidObjectID(lib->classSet)) OMDisposeObject(&lib->classSet);
  if (lib->entries != nullptr) DisposeHandle(lib->entries);
  FreeContext(&lib->patterns);
  lib->signature = 0;
  DisposePtr(reinterpret_cast<Ptr>(lib));
  // From here on FunctionLibrary answers nil, and later messages to the class take their nil
  // branches instead of reaching the freed block.
  OMSetClassRefCon(m->classID, 0);
  return kOMDone;
}

/* ---- the lifecycle of one object ---- */

OMStatus CreateFunction(OMCreateMessage& m) {
  UserFunctionLibrary* lib = nbformula::FunctionLibrary();
  if (lib == nullptr) return kOMNotHandled;
  UserFunctionEntry e = DefaultEntry(m.header.target);
  // PtrAndHand appends the entry's bytes to the table, which keeps the entries one dense array.
  // With 5 entries there, the new one becomes the sixth and the object's data holds 6.
  if (PtrAndHand(&e, lib->entries, sizeof e) != noErr) return kOMNotHandled;
  ++lib->entryCount;
  m.data = NewIndexData(lib->entryCount);
  // Undoes the append, so that entryCount and the size of the block still agree and the next
  // object gets this same index.
  if (m.data == nullptr) {
    --lib->entryCount;
    SetHandleSize(lib->entries, Size(lib->entryCount * sizeof e));
    return kOMNotHandled;
  }
  return kOMDone;
}

// Other objects hold their index as their data, so entries must not shift. Of 5 entries, disposing
// the fifth shrinks the table to 4, while disposing the third just resets it and leaves 4 and 5
// where they are. A cleared place in the middle is not reused by CreateFunction, which appends.
OMStatus DisposeFunction(OMMessage* m) {
  UserFunctionLibrary* lib = nbformula::FunctionLibrary();
  UInt32 index = 0;
  UserFunctionEntry* e = TargetEntry(m, &index);
  // An entry is released by its owner alone. If the place has been cleared or names another
  // object, the table stays as it is and just the index data is freed.
  if (e != nullptr && e->object == m->target) {
    if (index == lib->entryCount) {
      --lib->entryCount;
      SetHandleSize(lib->entries, Size(lib->entryCount * sizeof(UserFunctionEntry)));
    } else {
      *e = DefaultEntry(0);
    }
  }
  if (m->data != nullptr) DisposeHandle(m->data);
  return kOMDone;
}

OMStatus ValidateFunction(OMValidateMessage& m) {
  UserFunctionLibrary* lib = nbformula::FunctionLibrary();
  UserFunctionEntry* e = TargetEntry(&m.header);
  // The verdict travels in m.valid while the status stays kOMDone, so it is preset to 0 and every
  // early return means "not valid".
  m.valid = 0;
  if (lib == nullptr || e == nullptr || e->object != m.header.target) return kOMDone;
  // Root 0 is what RegisterFunctionSpelling stores when a spelling did not parse, so such a
  // function exists but does not validate.
  bool rootOk = e->patternRoot >= 1 && e->patternRoot <= lib->patterns.nodeCount;
  bool spellingOk = e->spelling < lib->patterns.poolSize;
  m.valid = rootOk && spellingOk ? 1 : 0;
  return kOMDone;
}

// Answers with the bare characters and their count, without a length byte or an ending zero. A
// caller may pass a nil text to learn the length first; an unknown entry or spelling gives length
// 0.
OMStatus GetFunctionName(OMGetNameMessage& m) {
  UserFunctionLibrary* lib = nbformula::FunctionLibrary();
  UserFunctionEntry* e = TargetEntry(&m.header);
  m.length = 0;
  if (e == nullptr) return kOMDone;
  const unsigned char* s = nbformula::PoolString(lib->patterns, e->spelling);
  if (s == nullptr) return kOMDone;
  m.length = s[0];
  if (m.text != nullptr) std::memcpy(m.text, s + 1, s[0]);
  return kOMDone;
}

/* ---- registration ---- */

/* Appends the spelling to the pool at an even offset. */
bool AppendSpelling(UserFunctionLibrary* lib, ConstStr255Param spelling, UInt32* offset) {
  FormulaParseContext& c = lib->patterns;
  // Rounds up to the next even offset: a pool of 7 bytes puts the string at 8, one of 8 bytes also
  // at 8. A spelling of 3 characters then takes 4 bytes with its length byte, and the pool ends at
  // 12.
  UInt32 at = (c.poolSize + 1) & ~UInt32(1);
  SetHandleSize(c.pool, Size(at + 1 + spelling[0]));
  if (MemError() != noErr) return false;
  // The skipped byte is set to 0 because the whole pool goes into the cache image, and its content
  // would otherwise be undefined. poolSize is raised after the copy, so a failed resize leaves the
  // pool's recorded contents unchanged.
  if (at > c.poolSize) (*c.pool)[c.poolSize] = 0;
  std::memcpy(*c.pool + at, spelling, size_t(spelling[0]) + 1);
  c.poolSize = at + 1 + spelling[0];
  *offset = at;
  return true;
}

/* The spelling parsed after the nodes already there; 0 when it gave none. */
UInt32 ParseSpelling(UserFunctionLibrary* lib, ConstStr255Param spelling) {
  FormulaCompileRequest request{};
  request.expressionMode = kCompilePatternMode;
  // Append mode keeps the nodes of earlier spellings, whose numbers are already stored as roots in
  // other entries.
  request.append = 1;
  request.text = spelling + 1;
  request.textLength = spelling[0];
  request.context = lib->patterns;
  UInt32 before = lib->patterns.nodeCount;
  CompileFormula(&request);
  // The context went in by value, so it is copied back before the error is looked at. The compiler
  // may have resized the blocks or changed the counts even for a spelling that failed, and the
  // library must not go on with the old values.
  lib->patterns = request.context;
  // A parse without an error that added no node counts as failed too, since root could then still
  // belong to an earlier spelling.
  if (request.errorCode != kFormulaNoError || lib->patterns.nodeCount <= before) return 0;
  return lib->patterns.root;
}

// Fills an entry that CreateFunction has already made: spelling into the pool, handler into the
// entry, attributes asked from the handler, then the parse. The handler has to be stored before
// the probe is sent, because the probe reaches it through this very entry.
OMStatus RegisterFunctionSpelling(RegisterSpellingMessage& m) {
  UserFunctionLibrary* lib = nbformula::FunctionLibrary();
  UInt32 index = 0;
  if (TargetEntry(&m.header, &index) == nullptr || m.spelling == nullptr) return kOMNotHandled;
  UInt32 offset = 0;
  if (!AppendSpelling(lib, m.spelling, &offset)) return kOMComputationOutOfMemory;
  // Looked up by index after the pool has grown, since growing a handle can move other blocks. The
  // same is done below after the send and after the parse.
  UserFunctionEntry* e = &Entries(lib)[index - 1];
  e->spelling = offset;
  e->entryPoint = m.entryPoint;
  e->library = m.library;
  e->ordinal = m.ordinal;
  e->patternRoot = 0;

  UserFunctionMessage probe{};
  probe.header.target = m.header.target;
  probe.header.code = kUserFunctionAttributes;
  std::memcpy(&probe.helpNumber, kRegistrationProbe, 2);
  std::memcpy(&probe.argCount, kRegistrationProbe + 2, 2);
  probe.precedence = kDefaultPrecedence;
  probe.groups = kGroupPreset;
  // Comes back to this class as 395. The entry of a new object has no cached flag yet, so
  // Attributes passes the message on to the handler. A handler that does not answer kOMDone costs
  // the object its existence; its spelling stays behind in the pool, unused, as later offsets
  // depend on the pool not shrinking.
  if (OMSendMessage(&probe.header) != kOMDone) {
    ObjectID object = m.header.target;
    OMDisposeObject(&object);
    return kOMNotHandled;
  }
  e = &Entries(lib)[index - 1];
  e->precedence = probe.precedence;
  e->groups = probe.groups;
  e->extra = probe.extra;
  // The handler has no say over these three bits; whatever it set there is masked out. The
  // function starts disabled until EnableFunction or EnableAllFunctions, and a spelling that is
  // not an alias is marked as the primary one. The cached bit makes Attributes answer from the
  // entry from now on.
  e->flags = (probe.flags & ~UInt32(kFunctionNoWord | kFunctionEnabled | kFunctionPrimarySpelling)) |
             kFunctionAttributesCached | (m.alias == 0 ? UInt32(kFunctionPrimarySpelling) : 0u);
  // Parsed into a local first: the compiler may move the entry table, so the entry's address is
  // worked out after the call. A root of 0 is stored as it is and registration still succeeds.
  UInt32 root = ParseSpelling(lib, m.spelling);
  Entries(lib)[index - 1].patternRoot = root;
  return kOMDone;
}

/* ---- the function protocol ---- */

OMStatus CallHandler(UserFunctionMessage& m) {
  // The entry point is nil until registration stores one, and again after the cache has been read
  // until BindLibraryEntryPoints has run. A message in that time is answered as not handled.
  UserFunctionEntry* e = TargetEntry(&m.header);
  if (e == nullptr || e->entryPoint == nullptr) return kOMNotHandled;
  return OMStatus(e->entryPoint(&m));
}

OMStatus Attributes(UserFunctionMessage& m) {
  UserFunctionEntry* e = TargetEntry(&m.header);
  if (e == nullptr) return kOMNotHandled;
  // The registration probe takes this branch, which is how the handler gets asked. Afterwards the
  // four fields below come from the entry and the handler is left out.
  if ((e->flags & kFunctionAttributesCached) == 0) return CallHandler(m);
  m.flags = e->flags;
  m.precedence = e->precedence;
  m.groups = e->groups;
  m.extra = e->extra;
  return kOMDone;
}

/* ---- what compilers and sets ask ---- */

OMStatus CompilationBegins(bool begins) {
  // Compilations can nest, so they are counted rather than flagged. An end without a matching
  // begin leaves the count at 0 instead of wrapping to the largest unsigned value.
  UserFunctionLibrary* lib = nbformula::FunctionLibrary();
  if (lib == nullptr) return kOMNotHandled;
  if (begins) {
    ++lib->compilations;
  } else if (lib->compilations > 0) {
    --lib->compilations;
  }
  return kOMDone;
}

// Sent to the class itself, with target 0, it gives the shared context with root 0; sent to a
// function it gives that function's root as well. The context is lent, not copied, and belongs to
// the library.
OMStatus FunctionPattern(FunctionPatternMessage& m) {
  UserFunctionLibrary* lib = nbformula::FunctionLibrary();
  if (lib == nullptr) return kOMNotHandled;
  UserFunctionEntry* e = m.header.target == 0 ? nullptr : TargetEntry(&m.header);
  m.root = e == nullptr ? 0 : e->patternRoot;
  m.context = &lib->patterns;
  return kOMDone;
}

OMStatus SortByPrecedence(SortByPrecedenceMessage& m) {
  if (m.functions == nullptr || *m.functions == nullptr) return kOMDone;
  // The count comes from the sender, so it is held against the real size of the handle before an
  // ID is read.
  if (Size(m.count * sizeof(ObjectID)) > GetHandleSize(m.functions)) return paramErr;
  auto* ids = reinterpret_cast<ObjectID*>(*m.functions);
  // Sorting a private list of pairs looks each entry up once and leaves the sender's handle
  // untouched until the order is final. IDs that are not functions of this class get precedence 0,
  // so none of the others ends up below them.
  std::vector<std::pair<UInt16, ObjectID>> keyed;
  keyed.reserve(m.count);
  for (UInt32 i = 0; i < m.count; ++i) {
    UserFunctionEntry* e = nbformula::EntryOfFunction(ids[i]);
    keyed.emplace_back(e == nullptr ? 0 : e->precedence, ids[i]);
  }
  // Highest precedence first, and equal ones keep the sender's order: A with 5, B with 9 and C
  // with 5 become B, A, C.
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  ids = reinterpret_cast<ObjectID*>(*m.functions);
  for (UInt32 i = 0; i < m.count; ++i) ids[i] = keyed[i].second;
  return kOMDone;
}

OMStatus SetClassSet(ClassFunctionSetMessage& m) {
  UserFunctionLibrary* lib = nbformula::FunctionLibrary();
  if (lib == nullptr) return kOMNotHandled;
  // The library owns the set it holds, so a replaced one is disposed here. Setting the same set
  // again must not dispose it, hence the comparison.
  if (lib->classSet != 0 && lib->classSet != m.set && OMValidObjectID(lib->classSet)) {
    OMDisposeObject(&lib->classSet);
  }
  lib->classSet = m.set;
  return kOMDone;
}

OMStatus GetClassSet(ClassFunctionSetMessage& m) {
  UserFunctionLibrary* lib = nbformula::FunctionLibrary();
  // The set is lent: it stays the library's, and a later SetClassSet or the disposal of the class
  // ends it.
  m.set = lib == nullptr ? 0 : lib->classSet;
  return kOMDone;
}

// The buffer receives a length byte and up to 255 characters, so it needs room for 256 bytes. It
// is made an empty string before the offset is judged, so a refused offset leaves no old text in
// it.
OMStatus CopyPoolString(CopyPoolStringMessage& m) {
  UserFunctionLibrary* lib = nbformula::FunctionLibrary();
  const unsigned char* s = lib == nullptr ? nullptr : nbformula::PoolString(lib->patterns, m.offset);
  if (m.buffer == nullptr) return paramErr;
  m.buffer[0] = 0;
  if (s == nullptr) return paramErr;
  std::memcpy(m.buffer, s, size_t(s[0]) + 1);
  return kOMDone;
}

OMStatus EnableFunction(EnableFunctionMessage& m) {
  UserFunctionEntry* e = TargetEntry(&m.header);
  if (e == nullptr) return kOMNotHandled;
  e->flags = m.enable != 0 ? (e->flags | kFunctionEnabled) : (e->flags & ~UInt32(kFunctionEnabled));
  return kOMDone;
}

OMStatus EnableAllFunctions(EnableFunctionMessage& m) {
  UserFunctionLibrary* lib = nbformula::FunctionLibrary();
  if (lib == nullptr) return kOMNotHandled;
  // Cleared places are switched along with the rest. That has no effect on the list of functions,
  // as AllFunctions goes by the object field.
  for (UInt32 i = 0; i < lib->entryCount; ++i) {
    UInt32& flags = Entries(lib)[i].flags;
    flags = m.enable != 0 ? (flags | kFunctionEnabled) : (flags & ~UInt32(kFunctionEnabled));
  }
  return kOMDone;
}

// The new handle is not kept here, so it passes to the sender. An empty table is a success with
// count 0 and a nil handle, and so is a missing library.
OMStatus AllFunctions(AllFunctionsMessage& m) {
  UserFunctionLibrary* lib = nbformula::FunctionLibrary();
  m.count = 0;
  m.functions = nullptr;
  if (lib == nullptr) return kOMDone;
  // The IDs are gathered before the handle is made, because cleared entries are skipped and the
  // number of live ones is not known until the end.
  std::vector<ObjectID> ids;
  for (UInt32 i = 0; i < lib->entryCount; ++i) {
    if (Entries(lib)[i].object != 0) ids.push_back(Entries(lib)[i].object);
  }
  if (ids.empty()) return kOMDone;
  m.functions = NewHandle(Size(ids.size() * sizeof(ObjectID)));
  if (m.functions == nullptr) return kOMNotHandled;
  std::memcpy(*m.functions, ids.data(), ids.size() * sizeof(ObjectID));
  m.count = UInt32(ids.size());
  return kOMDone;
}

/* The help text: a resource when the handler names one, else its string;
   shown as an informational hint when the hints window is there. */
OMStatus ShowHelp(OMMessage* m) {
  UserFunctionMessage help{};
  help.header.target = m->target;
  help.header.code = kUserFunctionHelp;
  // Sent to the object rather than straight to the entry point, so that the request takes the
  // usual way through CallHandler.
  if (OMSendMessage(&help.header) != kOMDone) return kOMNotHandled;
  if (help.helpNumber != 0) {
    Handle text = GetResource(kFunctionHelpType, help.helpNumber);
    // A help number whose resource is missing or empty still counts as done; no hint is shown, and
    // the handler's string is not tried instead.
    if (text == nullptr || *text == nullptr || GetHandleSize(text) < 1) return kOMDone;
    Size size = GetHandleSize(text);
    auto* bytes = reinterpret_cast<const unsigned char*>(*text);
    // The first byte is the text's length, but it is limited to what the resource holds: a 10-byte
    // resource claiming 20 characters shows 9.
    SInt32 length = std::min<SInt32>(bytes[0], SInt32(size) - 1);
    nbhooks::InformationalHint(length, bytes + 1);
    return kOMDone;
  }
  if (help.helpText != nullptr) {
    SInt32 length = SInt32(std::strlen(help.helpText));
    nbhooks::InformationalHint(length, reinterpret_cast<const unsigned char*>(help.helpText));
  }
  return kOMDone;
}

OMStatus StepPattern(StepPatternMessage& m) {
  UserFunctionLibrary* lib = nbformula::FunctionLibrary();
  if (lib == nullptr || lib->patterns.nodeCount == 0) return OMStatus(nilHandleErr);
  const FormulaParseContext& c = lib->patterns;
  UInt32 node = m.node;
  if (node == 0) {
    UserFunctionEntry* e = TargetEntry(&m.header);
    const FormulaParseNode* root = e == nullptr ? nullptr : nbformula::PatternNode(c, e->patternRoot);
    if (root == nullptr) return paramErr;
    // A group node carries the number of its first member in value, so the walk begins inside the
    // group. A pattern of a single node has no group around it and begins at the root itself.
    node = root->kind == kNodeGroup ? root->value : e->patternRoot;
  }
  const FormulaParseNode* n = nbformula::PatternNode(c, node);
  if (n == nullptr) return paramErr;
  // A link to a node outside the table is reported as 0, so the sender sees the end of the pattern
  // instead of an error at its next step.
  m.next = nbformula::PatternNode(c, n->next) == nullptr ? 0 : n->next;
  m.placeholder = nbformula::IsPlaceholderNode(c, *n) ? 1 : 0;
  if (m.text != nullptr) {
    const unsigned char* s = nbformula::PoolString(c, n->text);
    m.text[0] = 0;
    if (s != nullptr) std::memcpy(m.text, s, size_t(s[0]) + 1);
  }
  return kOMDone;
}

OMStatus ScriptDescriptor(ScriptDescriptorMessage& m) {
  static constexpr UInt8 kDescriptor[4] = {0, 1, 0, 1};
  std::memcpy(m.descriptor, kDescriptor, 4);
  m.classID = m.header.classID;
  return kOMDone;
}

OMStatus Flatten(OMMessage* m) {
  // Functions are not written one by one: the class writes the whole table at once, so a single
  // object answers not handled.
  if (m->target != 0) return kOMNotHandled;
  return nbformula::WriteFunctionCache(OMArgs<FunctionCacheMessage>(m).file);
}

OMStatus Unflatten(OMMessage* m) {
  // Runs at two levels. The class message reads the cache, and ReadFunctionCache then has each
  // object unflattened, which arrives here with a target and takes the next waiting entry.
  if (m->target == 0) return nbformula::ReadFunctionCache(OMArgs<FunctionCacheMessage>(m).file);
  UInt32 index = 0;
  OMStatus status = nbformula::AdoptCachedEntry(m->target, &index);
  if (status != kOMDone) return status;
  Handle data = NewIndexData(index);
  if (data == nullptr) return kOMNotHandled;
  OMArgs<UnflattenMessage>(m).data = data;
  return kOMDone;
}

}  // namespace

namespace nbformula {

UserFunctionLibrary* FunctionLibrary() {
  auto* lib = reinterpret_cast<UserFunctionLibrary*>(OMGetClassRefCon(kTUserFunctionClass));
  // The signature tells a library from other class data. Every caller has to reckon with nil, as
  // before InitializeClass and after DisposeClass there is none.
  return lib != nullptr && lib->signature == kUserFunctionLibrarySignature ? lib : nullptr;
}

// Accepts an ID from outside the message path, so the object's validity and class are checked
// before its data is read as an index. The last comparison rejects an object whose entry has since
// been cleared or given to another.
UserFunctionEntry* EntryOfFunction(ObjectID function) {
  UserFunctionLibrary* lib = FunctionLibrary();
  if (lib == nullptr || !OMValidObjectID(function) || OMGetObjectClass(function) != kTUserFunctionClass) {
    return nullptr;
  }
  UInt32 i = IndexOfObjectData(OMGetObjectData(function));
  if (i == 0 || i > lib->entryCount) return nullptr;
  UserFunctionEntry* e = &Entries(lib)[i - 1];
  return e->object == function ? e : nullptr;
}

const unsigned char* PoolString(const FormulaParseContext& c, UInt32 offset) {
  if (c.pool == nullptr || offset >= c.poolSize) return nullptr;
  const auto* s = reinterpret_cast<const unsigned char*>(*c.pool) + offset;
  // The whole string must lie inside the pool, not just its length byte. In a pool of 12 bytes,
  // offset 8 leaves 4: a length of 3 fits, a length of 4 gives nil. The result points into the
  // pool and is good until that block moves.
  return UInt32(s[0]) + 1 <= c.poolSize - offset ? s : nullptr;
}

bool IsPlaceholderNode(const FormulaParseContext& c, const FormulaParseNode& n) {
  if (n.kind >= kNodePlaceholder && n.kind <= kNodeRepeatedPlaceholder) return true;
  if (n.kind >= kNodeConstant) return false;
  const unsigned char* s = PoolString(c, n.text);
  return s != nullptr && s[0] == 1 && s[1] == kPlaceholderCharacter;
}

// Node numbers start at 1 and 0 means "no node", so node 1 is the first in the block. Links can be
// passed in unchecked, and the end of a chain comes back as nil.
const FormulaParseNode* PatternNode(const FormulaParseContext& c, UInt32 n) {
  if (c.nodes == nullptr || n == 0 || n > c.nodeCount) return nullptr;
  return reinterpret_cast<const FormulaParseNode*>(*c.nodes) + (n - 1);
}

}  // namespace nbformula

extern "C" OMStatus TUserFunction(OMMessage* message) {
  switch (message->code) {
    case kOMClassInitialize: return InitializeClass(OMArgs<OMClassInitMessage>(message));
    case kOMClassDispose: return DisposeClass(message);
    case kOMCreate: return CreateFunction(OMArgs<OMCreateMessage>(message));
    case kOMInitializeData:
    case kOMClone:
      // An object's whole data is its entry index, so a plain copy of it would name an entry that
      // another object owns.
      return kOMNotHandled;
    case kOMDispose: return DisposeFunction(message);
    case kOMFlatten: return Flatten(message);
    case kOMUnflatten: return Unflatten(message);
    case kOMValidate: return ValidateFunction(OMArgs<OMValidateMessage>(message));
    case kOMClassAcknowledge:
    case kOMResolvePath:
      return kOMDone;
    case kOMGetName: return GetFunctionName(OMArgs<OMGetNameMessage>(message));
    case kRegisterSpellingMessage: return RegisterFunctionSpelling(OMArgs<RegisterSpellingMessage>(message));
    case kCompilationBeginsMessage: return CompilationBegins(true);
    case kCompilationEndsMessage: return CompilationBegins(false);
    case kFunctionPatternMessage: return FunctionPattern(OMArgs<FunctionPatternMessage>(message));
    case kSortByPrecedenceMessage: return SortByPrecedence(OMArgs<SortByPrecedenceMessage>(message));
    case kBuildNameListsMessage: return nbformula::BuildNameLists(OMArgs<BuildNameListsMessage>(message));
    case kSetClassFunctionSetMessage: return SetClassSet(OMArgs<ClassFunctionSetMessage>(message));
    case kGetClassFunctionSetMessage: return GetClassSet(OMArgs<ClassFunctionSetMessage>(message));
    case kCopyPoolStringMessage: return CopyPoolString(OMArgs<CopyPoolStringMessage>(message));
    case kEnableFunctionMessage: return EnableFunction(OMArgs<EnableFunctionMessage>(message));
    case kEnableAllFunctionsMessage: return EnableAllFunctions(OMArgs<EnableFunctionMessage>(message));
    case kAllFunctionsMessage: return AllFunctions(OMArgs<AllFunctionsMessage>(message));
    case kShowFunctionHelpMessage: return ShowHelp(message);
    case kStepPatternMessage: return StepPattern(OMArgs<StepPatternMessage>(message));
    case kHeadingFileMessage: OMArgs<HeadingFileMessage>(message).file = 0; return kOMDone;
    case kUserFunctionAttributes: return Attributes(OMArgs<UserFunctionMessage>(message));
    // Unlike the attributes, these are not answered from the entry: each one goes to the handler
    // every time.
    case kUserFunctionBlockForm:
    case kUserFunctionHelp:
    case kUserFunctionCheck:
    case kUserFunctionBegin:
    case kUserFunctionRow:
    case kUserFunctionEnd:
      return CallHandler(OMArgs<UserFunctionMessage>(message));
    case kOMScriptDescribe: return ScriptDescriptor(OMArgs<ScriptDescriptorMessage>(message));
    case kOMScriptMatch: return kOMDone;
    case kOMScriptFurtherQuery:
    case kOMScriptFinalQuery:
      return kOMNotHandled;
    default: return OMInheritMessage(message);
  }
}
