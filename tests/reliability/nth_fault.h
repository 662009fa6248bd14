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
        // The destructor sets the injector to null and does not bring back an earlier one, so the
        // lifetimes of two injectors must not overlap.
        setFaultInjector(this);
    }
    ~NthOperationFault() override { setFaultInjector(nullptr); }
    // The registered pointer is this object's address, which a copy would not share.
    NthOperationFault(const NthOperationFault&) = delete;
    NthOperationFault& operator=(const NthOperationFault&) = delete;

    bool shouldFail(FileOp op, const QString&) override {
        m_ops.push_back(op);
        // Recording comes first, so the size is this operation's number: with failAt 3 the third
        // call alone returns true, and ops() includes it.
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
    case FileOp::Owner:
        return "owner";
    case FileOp::Copy:
        return "copy";
    case FileOp::Write:
        return "write";
    case FileOp::Metadata:
        return "metadata";
    case FileOp::Sync:
        return "sync";
    case FileOp::Close:
        return "close";
    case FileOp::Rename:
        return "rename";
    case FileOp::SyncFolder:
        return "sync folder";
    }
    // Reached only by a value without a case; leaving out a default lets compilers warn about a
    // missing one.
    return "?";
}

} // namespace vantrel::test
