// JSON-LD loader.
#include "readers/UJsonLdLoader.h"

#include "app/URtl.h"
#include "readers/UJsonNodeCache.h"
#include "readers/URdfTerms.h"
#include "text/UStrUtils.h"

namespace quarlen {

void TJsonLdLoader::LoadFirst() {
  EstimatedCount = 0;
  FBlankCounter = 0;
  try {
    // The reader may be shared with the wizard and the JSON reader; a parse error is raised here.
    FObjectReader = TJsonNodeCache::GetObjectReader(FileName, FEncodingName);
  } catch (const EJsonException& e) {
    throw Exception("Can not parse JSON-LD file " + FileName + (e.Line > 0 ? " at line " + IntToStr(e.Line) : "") +
                    ": " + e.what());
  }
  LoadNext();
}

// Every object of the file is walked: a document is one, a file of one object per line (or
// of objects over several lines) is many. A line holding nothing is passed over; an object
// that does not parse refuses the file, naming its line.
void TJsonLdLoader::LoadNext() {
  // Every load starts from an empty table, so LoadNext and Restart build it again from the start.
  Table->Clear();
  if (!FObjectReader) return;
  // Held for the whole walk and ended when the function returns.
  TRdfBulkScope bulk(*Table);
  FAliases = {};
  if (!FObjectReader->IsMultiObject()) {
    Walk("", "", FObjectReader->Node());
    return;
  }
  // A cached reader is in whatever state its last user left it, so it goes back before its first
  // object.
  FObjectReader->Reset();
  while (FObjectReader->HasNext()) {
    try {
      FObjectReader->Next();
    } catch (const EJsonException& e) {
      // Next has moved Index on even though the parse failed, so a blank object is passed over and
      // the loop goes on.
      if (TrimJsonLine(FObjectReader->Text).empty()) continue;
      throw Exception("Can not parse JSON-LD file " + FileName + " at line " +
                      IntToStr(FObjectReader->GetLineNumber()) + ": " + e.what());
    }
    // Aliases of one object never reach the next object of the file.
    FAliases = {};
    Walk("", "", FObjectReader->Node());
  }
}

void TJsonLdLoader::Restart() {
  EstimatedCount = 0;
  LoadNext();
}

// A string's text with its escapes decoded, any other scalar as written; then dequoted.
std::string TJsonLdLoader::TextOf(const TJsonNode& node) {
  std::string text;
  node.AppendDecodedText(text);
  return DequoteString(text, '"');
}

void TJsonLdLoader::Walk(const std::string& subject, const std::string& key, const TJsonNode& node) {
  if (node.Kind() == nkArray)
    WalkArray(subject, key, node);
  else if (node.Kind() == nkObject)
    WalkObject(subject, key, node);
  else
    AddValue(subject, key, TextOf(node));
}

void TJsonLdLoader::WalkArray(const std::string& subject, const std::string& key, const TJsonNode& node) {
  for (int i = 0; i < node.Count(); ++i) {
    const TJsonNode& element = *node.At(i);
    // An object inside "@graph" is a top-level subject of its own: it is not linked to the outer
    // subject, and its context holds only for it.
    if (key == "@graph" && element.Kind() == nkObject) {
      TAliases saved = FAliases;
      ReadContext(element);
      WalkMembers(SubjectIdOf(element), element);
      FAliases = saved;
    } else {
      Walk(subject, key, element);
    }
  }
}

void TJsonLdLoader::WalkObject(const std::string& subject, const std::string& key, const TJsonNode& node) {
  bool allObjects = true;
  // An object whose members are all objects names no subject; an empty object passes this test and
  // adds nothing.
  for (int i = 0; i < node.Count() && allObjects; ++i) allObjects = node.At(i)->Kind() == nkObject;
  if (allObjects) {
    for (int i = 0; i < node.Count(); ++i) {
      const TJsonNode& member = *node.At(i);
      // Key "p" with member "q" gives "p_" and q's local name, under the same subject.
      std::string childKey =
          member.StoredName() == "@graph" ? "@graph" : key + "_" + GetRdfLocalName(member.StoredName());
      Walk(subject, childKey, member);
    }
    return;
  }
  // Aliases hold for this object and the objects inside it, never for its siblings.
  TAliases saved = FAliases;
  ReadContext(node);
  std::string id = SubjectIdOf(node);
  WalkMembers(id, node);
  // An object whose single member is a one-element array links its parent to that element's "@id";
  // this follows WalkMembers, which used the object's own id.
  if (node.Count() == 1 && node.At(0)->Kind() == nkArray && node.At(0)->Count() == 1)
    if (const TJsonNode* linked = node.At(0)->At(0)->ChildByName("@id")) id = TextOf(*linked);
  // The aliases are restored before AddValue, because the key belongs to the parent and is tested
  // against the parent's aliases.
  FAliases = saved;
  // Top-level objects, with no subject or key, are not linked to anything.
  if (!subject.empty() && !key.empty()) AddValue(subject, key, id);
}

void TJsonLdLoader::ReadContext(const TJsonNode& node) {
  const TJsonNode* context = node.ChildByName("@context");
  // Only an object context is read; any other kind is passed over.
  if (!context || context->Kind() != nkObject) return;
  for (int i = 0; i < context->Count(); ++i) {
    const TJsonNode& term = *context->At(i);
    // Term definitions that are objects or arrays are skipped; every scalar term becomes a prefix.
    if (term.IsContainer()) continue;
    std::string value = TextOf(term);
    Prefixes->SetValue(term.StoredName(), value);
    if (value == "@id") FAliases.Id = term.StoredName();
    if (value == "@value") FAliases.Value = term.StoredName();
    if (value == "@type") FAliases.Type = term.StoredName();
  }
}

std::string TJsonLdLoader::SubjectIdOf(const TJsonNode& node) {
  // Tried in this order; an alias that is not set is passed over, as is a member that is not a
  // scalar.
  const std::string candidates[] = {"@id", "id", FAliases.Id, "@value", "value", FAliases.Value};
  for (const std::string& name : candidates) {
    if (name.empty()) continue;
    if (const TJsonNode* member = node.ChildByName(name); member && member->IsScalar()) return TextOf(*member);
  }
  // FBlankCounter is reset only by LoadFirst, so after Restart the numbers go on from "_:b" plus
  // the last one given.
  return "_:b" + std::to_string(FBlankCounter++);
}

void TJsonLdLoader::WalkMembers(const std::string& subject, const TJsonNode& node) {
  for (int i = 0; i < node.Count(); ++i) {
    const TJsonNode& member = *node.At(i);
    if (member.StoredName() != "@context") Walk(subject, member.StoredName(), member);
  }
}

void TJsonLdLoader::AddValue(const std::string& subject, const std::string& key, std::string text) {
  auto is = [&](const std::string& alias) { return !alias.empty() && key == alias; };
  // These keys already gave the subject its name, so they add no triple.
  if (key == "@id" || key == "id" || is(FAliases.Id) || key == "@value" || key == "value" || is(FAliases.Value))
    return;
  // A type value is shortened and registered as a class, and also goes on to become a triple.
  if (key == "@type" || key == "type" || is(FAliases.Type)) {
    text = GetRdfShortName(text);
    AddClassType(text);
  } else if (key.starts_with('@')) {
    return;
  }
  std::string predicate = key.starts_with('@') ? key.substr(1) : key;
  AddTriple(subject, predicate, text, "", "");
  // EstimatedCount counts the triples added.
  ++EstimatedCount;
}

}  // namespace quarlen
