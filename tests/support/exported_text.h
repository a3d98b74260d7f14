/*
** What a view item writes for message 573 (export as text), read back from
** a memory stream.
*/
#ifndef NB_TESTS_SUPPORT_EXPORTED_TEXT_H
#define NB_TESTS_SUPPORT_EXPORTED_TEXT_H

#include <gtest/gtest.h>

#include <string>

#include "fuzz/fuzz_objects.h"
#include "view_shapes.h"

namespace nbtest {

inline std::string ExportedText(ObjectID item) {
  ObjectID stream = nbfuzz::NewMemoryStream();
  ItemExportTextMessage m{};
  m.header.target = item;
  m.header.code = kItemExportText;
  m.stream = stream;
  EXPECT_EQ(OMSendMessage(&m.header), kOMDone);
  StreamLongMessage position{};
  position.header.target = stream;
  position.header.code = kFileGetPosition;
  OMSendMessage(&position.header);
  nbfuzz::Rewind(stream);
  std::string text(size_t(position.value), '\0');
  if (!text.empty()) {
    EXPECT_EQ(DataStreamRead(stream, text.data(), UInt32(text.size())), kOMDone);
  }
  OMDisposeObject(&stream);
  return text;
}

}  // namespace nbtest

#endif
