/*
 * Collects message pieces per thread and hands over each line once its CR LF arrives; the
 * unfinished rest waits for more pieces or for the final flush.
 */
#include "RecordJoiner.h"

#include <algorithm>
#include <vector>

RecordJoiner::RecordJoiner(LineHandler onLine) : m_onLine(onLine), m_nextOrder(0) {}

void RecordJoiner::Add(DWORD threadId, const std::string& message)
{
    if (message.empty())
        return;
    auto found = m_pending.find(threadId);
    if (found == m_pending.end())
        found = m_pending.insert(std::make_pair(threadId, Pending{m_nextOrder++, std::string()})).first;
    std::string& text = found->second.text;
    text += message;
    // A CR LF may also come split over two messages; the joined text finds it either way.
    size_t start = 0;
    // With "a\r\nb", end is 1 and start becomes 3: "a" is handed over and "b" stays pending.
    for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
        m_onLine(text.substr(start, end - start));
    text.erase(0, start);
    if (text.empty())
        m_pending.erase(found);
}

void RecordJoiner::Finish()
{
    std::vector<const Pending*> left;
    for (const auto& entry : m_pending)
        left.push_back(&entry.second);
    // The map is sorted by thread id, so the order numbers restore who began first.
    std::sort(left.begin(), left.end(), [](const Pending* a, const Pending* b) { return a->order < b->order; });
    for (const Pending* pending : left)
        m_onLine(pending->text);
    m_pending.clear();
}
