#pragma once
// DNS-SD TXT records: a sequence of length-prefixed "key=value" strings.

#include <map>
#include <string>

#include <avahi-common/strlst.h>

#include "platform/foundation/Value.h"

namespace mv {

using TXTRecordDictionary = std::map<std::string, Data>;

// Entries longer than the 255 bytes one string can hold are cut at a UTF-8 character boundary,
// so that one long value cannot make the whole record invalid.
Data dataFromTXTRecordDictionary(const TXTRecordDictionary& dictionary);
// Malformed record data gives the entries before the fault; a key seen twice keeps its first value.
TXTRecordDictionary dictionaryFromTXTRecordData(const Data& data);

// Conversions to and from Avahi's string lists (caller frees the list with avahi_string_list_free).
AvahiStringList* avahiStringListFromTXTRecordData(const Data& data);
Data TXTRecordDataFromAvahiStringList(const AvahiStringList* list);

}  // namespace mv
