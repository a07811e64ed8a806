import { useCallback, useMemo, useState } from "react";
import type { UndoHandle } from "../../sync/push/undoWindow";
import type { FinanceCategory, FinanceTransaction, TransactionInput } from "./financeModel";
import { financeTotals, transactionsOfMonth, type FinanceTotals } from "./financeTotals";

export interface FinanceTrackerOptions {
  transactions: readonly FinanceTransaction[];
  categories: readonly FinanceCategory[];
  currentMonth: Date;
  /** Only entries in this currency count in the totals; without it every entry counts. */
  currency?: string;
  onRecord(input: TransactionInput): Promise<void>;
  onUpdate(id: string, patch: Partial<TransactionInput>): Promise<void>;
  onDelete(id: string): Promise<UndoHandle>;
}

export interface FinanceTracker extends FinanceTotals {
  filteredTransactions: FinanceTransaction[];
  saving: boolean;
  error: string | null;
  record(input: TransactionInput): Promise<void>;
  update(id: string, patch: Partial<TransactionInput>): Promise<void>;
  remove(id: string): Promise<UndoHandle>;
}

export function useFinanceTracker(options: FinanceTrackerOptions): FinanceTracker {
  const { transactions, categories, currentMonth, currency, onRecord, onUpdate, onDelete } = options;
  const [saving, setSaving] = useState(false);
  const [error, setError] = useState<string | null>(null);

  const filteredTransactions = useMemo(() => transactionsOfMonth(transactions, currentMonth), [transactions, currentMonth]);
  const totals = useMemo(
    () => financeTotals(filteredTransactions, categories, currency),
    [filteredTransactions, categories, currency],
  );

  const tracked = useCallback(async <T,>(work: () => Promise<T>): Promise<T> => {
    setSaving(true);
    setError(null);
    try {
      return await work();
    } catch (failure) {
      setError(failure instanceof Error ? failure.message : "Unknown error");
      throw failure;
    } finally {
      setSaving(false);
    }
  }, []);

  const record = useCallback((input: TransactionInput) => tracked(() => onRecord(input)), [tracked, onRecord]);
  const update = useCallback(
    (id: string, patch: Partial<TransactionInput>) => tracked(() => onUpdate(id, patch)),
    [tracked, onUpdate],
  );
  const remove = useCallback((id: string) => tracked(() => onDelete(id)), [tracked, onDelete]);

  return { filteredTransactions, ...totals, saving, error, record, update, remove };
}
