// The JSON parser over any bytes, the text copied and the text taken over: only its own error
// escapes; both give the same tree or the same error; a parsed tree written as compact
// or formatted text parses back to the same compact text; names, look-ups and paths agree with
// the tree; and string encoding and decoding give any text back.
#include <string>

#include "FuzzSupport.h"
#include "readers/JsonTools.h"

using namespace quarlen;

namespace {

void CheckTree(const TJsonNode& node, const TJsonNode& root, int depth) {
  FUZZ_CHECK(depth <= JsonMaxDepth + 1, "deeper than the limit");
  FUZZ_CHECK(node.Find("/") == &root, "\"/\" is not the root");
  for (int i = 0; i < node.Count(); ++i) {
    const TJsonNode* child = node.Child(i);
    FUZZ_CHECK(child->Parent() == &node, "parent of a child");
    if (node.Kind() == nkArray) {
      FUZZ_CHECK(child->Name() == std::to_string(i), "element name");
      FUZZ_CHECK(node.ChildByName(std::to_string(i)) == child, "element by index");
    } else {
      // Repeated names were merged, so a name finds its own member.
      FUZZ_CHECK(node.ChildByName(child->StoredName()) == child, "member by name " + child->StoredName());
    }
    if (child->IsScalar()) {
      FUZZ_CHECK(child->Count() == 0, "scalar with children");
      FUZZ_CHECK(!child->Text().empty(), "scalar without text");
    }
    CheckTree(*child, root, depth + 1);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::string decoded = JsonStringDecode(JsonStringEncode(text));
  FUZZ_CHECK(decoded == text, "encoded text decodes to something else");

  TJsonNode node;
  bool parsed = false;
  std::string error;
  int64_t errorLine = 0;
  try {
    node.Parse(text);
    parsed = true;
  } catch (const EJsonException& e) {
    FUZZ_CHECK(node.Count() == 0 && node.Depth() == 0, "a failed parse left children or depth");
    error = e.what();
    errorLine = e.Line;
  } catch (const std::exception& e) {
    fuzz::Fail("only EJsonException may escape", e.what());
  }
  // The text taken over (used up as it is parsed, short scalars kept in the nodes) gives the
  // same tree, or the same error on the same line.
  TJsonNode owned;
  try {
    owned.ParseOwned(std::string(text));
    FUZZ_CHECK(parsed, "a text taken over parses, the copied one does not");
    FUZZ_CHECK(owned.ToJson() == node.ToJson(), "a text taken over gives another tree");
    CheckTree(owned, owned, 0);
  } catch (const EJsonException& e) {
    FUZZ_CHECK(!parsed, "a text taken over does not parse, the copied one does");
    FUZZ_CHECK(error == e.what() && errorLine == e.Line, "a text taken over fails otherwise");
    FUZZ_CHECK(owned.Count() == 0 && owned.Depth() == 0, "a failed parse left children or depth");
  } catch (const std::exception& e) {
    fuzz::Fail("only EJsonException may escape", e.what());
  }
  if (!parsed) return 0;
  FUZZ_CHECK(node.Depth() == 0, "depth after parsing");
  CheckTree(node, node, 0);
  const std::string compact = node.ToJson();
  TJsonNode again;
  again.Parse(compact);
  FUZZ_CHECK(again.ToJson() == compact, "compact text parses to another text");
  again.Parse(node.ToString());
  FUZZ_CHECK(again.ToJson() == compact, "formatted text parses to another text");
  // Parsing into the same node again reuses its nodes and must give the same tree.
  node.Parse(compact);
  FUZZ_CHECK(node.ToJson() == compact, "reparse into a used node");
  return 0;
}
