/*
 * Decides for each pushed frame whether it is lost, doubled, held to be overtaken, delayed or
 * passed on. Delayed frames wait in a map ordered by release time, while a single slot keeps the
 * frame to be overtaken. Nothing leaves by itself: frames come out only during Push or Poll, and
 * NextRelease gives the time at which a Poll will next release one.
 */
#include "faults.h"

#include <climits>

namespace emu {

FaultyChannel::FaultyChannel(const FaultPlan& plan, uint64_t seed) : m_plan(plan), m_rng(seed) {}

bool FaultyChannel::Chance(double p)
{
    // A fault that is switched off draws no random number, so it does not shift the decisions of
    // the others.
    if (p <= 0)
        return false;
    return std::uniform_real_distribution<double>(0.0, 1.0)(m_rng) < p;
}

void FaultyChannel::Push(const Frame& frame, int64_t nowUs, std::vector<Frame>& ready)
{
    // Frames already due leave first, ahead of the new one.
    Poll(nowUs, ready);
    if (Chance(m_plan.drop)) {
        m_counts.dropped++;
        return;
    }
    int copies = 1;
    if (Chance(m_plan.duplicate)) {
        copies = 2;
        m_counts.duplicated++;
    }
    for (int c = 0; c < copies; ++c) {
        // Each copy draws its own fate; while the slot is taken, a copy can only be delayed or
        // passed.
        if (!m_holding && Chance(m_plan.reorder)) {
            m_holding = true;
            m_held = frame;
            m_heldUntil = nowUs + m_plan.reorderHoldUs;
            m_counts.reordered++;
            continue;
        }
        if (Chance(m_plan.delay)) {
            int lo = m_plan.delayMinUs, hi = std::max(m_plan.delayMinUs, m_plan.delayMaxUs);
            int64_t at = nowUs + std::uniform_int_distribution<int>(lo, hi)(m_rng);
            m_delayed.emplace(at, frame);
            m_counts.delayed++;
            continue;
        }
        ready.push_back(frame);
        m_counts.passed++;
        if (m_holding) {
            // The held frame has been overtaken: it follows now.
            ready.push_back(std::move(m_held));
            m_holding = false;
            m_counts.passed++;
        }
    }
}

void FaultyChannel::Poll(int64_t nowUs, std::vector<Frame>& ready)
{
    while (!m_delayed.empty() && m_delayed.begin()->first <= nowUs) {
        ready.push_back(std::move(m_delayed.begin()->second));
        m_delayed.erase(m_delayed.begin());
        m_counts.passed++;
    }
    if (m_holding && m_heldUntil <= nowUs) {
        ready.push_back(std::move(m_held));
        m_holding = false;
        m_counts.passed++;
    }
}

int64_t FaultyChannel::NextRelease() const
{
    int64_t t = INT64_MAX;
    if (!m_delayed.empty())
        t = m_delayed.begin()->first;
    if (m_holding && m_heldUntil < t)
        t = m_heldUntil;
    return t;
}

} // namespace emu
