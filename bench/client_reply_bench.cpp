// Reading a large inventory reply of the game service: 500 rows, about 200 KB, cut into row
// views and read into records. Goal: under 2 ms.
#include <benchmark/benchmark.h>

#include <string>

#include "service/item_replies.h"
#include "service/service_reply.h"

namespace {

// A reply as such a service sends it: preamble, schema, and rows with more columns than the
// client reads.
std::string InventoryReply(int rows) {
    std::string reply =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?><DataSet xmlns=\"http://tempuri.org/\">"
        "<xs:schema id=\"NewDataSet\" xmlns:xs=\"http://www.w3.org/2001/XMLSchema\">"
        "<xs:element name=\"ItemCode\" type=\"xs:int\" minOccurs=\"0\" /></xs:schema>"
        "<diffgr:diffgram><NewDataSet>";
    // Captures the reply by reference and writes the value as it stands, so a value must already
    // be escaped for XML by the caller.
    const auto column = [&reply](const char* name, const std::string& value) {
        reply.append("<").append(name).append(">").append(value);
        reply.append("</").append(name).append(">");
    };
    // The values follow from the row number, so every run measures the same text. Row 149 has
    // Stack 150 and row 150 starts again at 1; rows 0, 3, 6 and so on are stackable.
    for (int i = 0; i < rows; ++i) {
        reply.append("<Table diffgr:id=\"Table").append(std::to_string(i)).append("\">");
        column("OwnerName", "deniz");
        column("StoreTypeCode", "1");
        column("ItemCode", std::to_string(5000000 + i));
        column("ItemTemplateCode", std::to_string(i % 120));
        column("ItemLevel", std::to_string(i % 60));
        column("Stack", std::to_string(1 + i % 150));
        column("Stackable", i % 3 ? "false" : "true");
        // The apostrophe is escaped twice: one round of decoding turns it into the text &#39;, and
        // only a second round gives the character.
        column("ItemTemplateName", "Knight&amp;#39;s Sword " + std::to_string(i));
        column("ItemTypeCode", std::to_string(2 + i % 12));
        column("ItemTypeDescription", "One-handed melee weapon");
        // Two shapes the plain columns lack: an element that closes itself, and one with an
        // attribute whose content is a single space.
        reply.append("<Notes /><Flags xml:space=\"preserve\"> </Flags></Table>");
    }
    return reply.append("</NewDataSet></diffgr:diffgram></DataSet>");
}

void BM_CutAndReadInventoryReply(benchmark::State& state) {
    // Built before the loop, so the time to assemble the text is not measured.
    const std::string reply = InventoryReply(500);
    state.counters["reply_bytes"] = static_cast<double>(reply.size());
    for (auto _ : state) {
        auto inventory = spire::item_replies::ReadInventory(reply);
        benchmark::DoNotOptimize(inventory.data());
        if (inventory.size() != 500) state.SkipWithError("wrong row count");
    }
}
BENCHMARK(BM_CutAndReadInventoryReply)->Unit(benchmark::kMicrosecond);

// Times the cutting alone on the same reply, so the gap to the benchmark above shows about what
// reading the records costs.
void BM_CutInventoryReply(benchmark::State& state) {
    const std::string reply = InventoryReply(500);
    for (auto _ : state) {
        auto rows = spire::service_reply::CutTables(reply);
        benchmark::DoNotOptimize(rows.data());
    }
}
BENCHMARK(BM_CutInventoryReply)->Unit(benchmark::kMicrosecond);

}  // namespace
