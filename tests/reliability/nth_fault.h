// A fault injector that fails exactly one file operation of a run.
#pragma once

#include "fileio/fileio.h"

#include <QString>

#include <vector>

namespace vantrel::test {

// Counts the operations and fails the one numbered failAt (from 1); 0
// fails none.
class NthOperationFault : public FaultInjector {
public:
    explicit NthOperationFault(int failAt)
        : m_failAt(failAt) {
        setFaultInjector(this);
    }
    ~NthOperationFault() override { setFaultInjector(nullptr); }
    NthOperationFault(const NthOperationFault&) = delete;
    NthOperationFault& operator=(const NthOperationFault&) = delete;

    bool shouldFail(FileOp op, const QString&) override {
        m_ops.push_back(op);
        return static_cast<int>(m_ops.size()) == m_failAt;
    }
    const std::vector<FileOp>& ops() const { return m_ops; }

private:
    int m_failAt;
    std::vector<FileOp> m_ops;
};

inline const char* opName(FileOp op) {
    switch (op) {
    case FileOp::Open:
        return "open";
    case FileOp::Read:
        return "read";
    case FileOp::Write:
        return "write";
    case FileOp::Flush:
        return "flush";
    case FileOp::Rename:
        return "rename";
    }
    return "?";
}

} // namespace vantrel::test
