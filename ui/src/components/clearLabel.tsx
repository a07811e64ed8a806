import { createContext, useContext, useMemo, type ReactNode } from "react";

export interface ClearLabelValue {
  clearLabel?: string;
}

const ClearLabelContext = createContext<ClearLabelValue>({});

export function ClearLabelProvider({ clearLabel, children }: { clearLabel: string; children?: ReactNode }) {
  const value = useMemo(() => ({ clearLabel }), [clearLabel]);
  return <ClearLabelContext.Provider value={value}>{children}</ClearLabelContext.Provider>;
}

export function useClearLabel(): ClearLabelValue {
  return useContext(ClearLabelContext);
}
