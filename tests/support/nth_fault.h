// Fault injectors for one run: one fails exactly one file operation, the
// other acts at one as another program would.
#pragma once

#include "fileio/fileio.h"

#include <QString>

#include <functional>
#include <utility>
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

// Runs an action once, just before the file code reaches the operation, as
// another program would act at that moment; fails nothing itself.
class ActAt : public FaultInjector {
public:
    ActAt(FileOp op, std::function<void()> act)
        : m_op(op)
        , m_act(std::move(act)) {
        setFaultInjector(this);
    }
    ~ActAt() override { setFaultInjector(nullptr); }
    ActAt(const ActAt&) = delete;
    ActAt& operator=(const ActAt&) = delete;

    bool shouldFail(FileOp op, const QString&) override {
        if (op == m_op && m_act) {
            std::exchange(m_act, nullptr)();
        }
        return false;
    }

private:
    FileOp m_op;
    std::function<void()> m_act;
};

// Fails one operation on one file every time it comes, as a system that
// refuses it: the rename over gp3.exe, say, after its safety copy is made.
class FailOn : public FaultInjector {
public:
    FailOn(FileOp op, QString path)
        : m_op(op)
        , m_path(std::move(path)) {
        setFaultInjector(this);
    }
    ~FailOn() override { setFaultInjector(nullptr); }
    FailOn(const FailOn&) = delete;
    FailOn& operator=(const FailOn&) = delete;

    bool shouldFail(FileOp op, const QString& path) override {
        return op == m_op && path == m_path;
    }

private:
    FileOp m_op;
    QString m_path;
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
    return "?";
}

} // namespace vantrel::test
