import type { FinanceSource } from "../../sync/pull/financeSource";

export type { FinanceSource };

export type FinanceCategoryType = "income" | "expense";

export interface FinanceCategory {
  id: string;
  gymId: string;
  name: string;
  type: FinanceCategoryType;
  isDefault: boolean;
  sortOrder: number;
  archived: boolean;
  createdAt: string;
}

export interface FinanceTransaction {
  id: string;
  gymId: string;
  categoryId: string;
  amount: number;
  currency: string;
  description: string | null;
  clientId: string | null;
  recordedBy: string;
  /** Day key "YYYY-MM-DD". */
  transactionDate: string;
  source: FinanceSource;
  createdAt: string;
}

export interface TransactionInput {
  categoryId: string;
  amount: number;
  currency: string;
  description: string | null;
  clientId: string | null;
  transactionDate: string;
}

export type MoveDirection = "up" | "down";

export class DuplicateFinanceCategoryNameError extends Error {
  constructor() {
    super("finance category name already used in this gym");
    this.name = "DuplicateFinanceCategoryNameError";
  }
}
